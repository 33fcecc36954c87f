#pragma once

#include "uDialogs.h"

#include <QDialog>
#include <QGroupBox>

#include <string>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QScrollArea;
class TCommonStru;
class TFieldInfo;

// A group of radio buttons of which at most one is chosen; ItemIndex is the chosen one from 0, -1 for none.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent);

    int ItemIndex() const;
    // -1 or an index outside the items: none chosen.
    void SetItemIndex(int Index);
    int ItemCount() const;
    QString ItemText(int Index) const;
    QAbstractButton* Button(int Index) const;

private:
    QButtonGroup* group_;
};

// The annual-assessment dialog "年度考核": one choice per year 2006 to 2023. Saving rebuilds the person's A61 set
// from the choices and writes the last three years' results into A01.NDKHJG.
class TfrmKHJG : public QDialog {
    Q_OBJECT
public:
    TfrmKHJG();
    ~TfrmKHJG() override;

    // Sets every year's choice from the set and shows the dialog modally. The calling field is not used. A
    // stored result that is not a whole number stops it with an error before the dialog shows.
    bool Execute(TFieldInfo& Field);

    // The results in item order; item 10 "无" is none.
    static const QStringList& Results();

    TCommonStru* Set = nullptr;
    std::string CurYear;

    QScrollArea* pnlCenter;
    QWidget* pnl1;
    QPushButton* rzbtn1; // save
    QPushButton* rzbtn2; // close

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    void LoadYears();
    void rzbtn1Click();
    void rzbtn2Click();
    void Scroll(int Delta);
    static std::string YearOf(const TRadioGroup& Group);
};

// The field handler "TfmKHJG".
class TfmKHJG : public TInfoSetHand<TfrmKHJG> { };

// Start-up of the module: registers TfmKHJG as "TfmKHJG" / "考核结果". Shutdown: empties the registry.
void RegisterFmKHJG(TFactory& Registry);
void FinalizeFmKHJG(TFactory& Registry);
