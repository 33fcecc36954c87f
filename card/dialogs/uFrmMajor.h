#pragma once

#include "uDialogs.h"

#include <QDialog>

#include <string>

class ButtonEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TCommonStru;
class TFieldInfo;

// The professional-qualification dialog "专业技术职务": a grid of the person's A06 records and the edits of one
// record below it. Whenever it goes away it writes the latest qualification into A01.A0196 and drops what was
// not saved.
class TfrmMajor : public QDialog {
    Q_OBJECT
public:
    TfrmMajor();
    ~TfrmMajor() override;

    // Lists the A06 set and shows the dialog modally. The calling field is not used.
    bool Execute(TFieldInfo& Field);

    // The A0602 of the record with the latest A0604 (compared as text); among equal dates the earlier record,
    // and an empty date loses to any date.
    std::string GetBestQualification() const;

    TCommonStru* Set = nullptr;
    bool Adding = false; // a record was appended and is not saved yet

    QWidget* pnlMain;
    QTableWidget* rzstrngrd1;
    TRecordGrid* Grid;
    ButtonEdit* btn_A0601;
    ButtonEdit* btn_A0602;
    ButtonEdit* btn_A0604;
    ButtonEdit* btn_A0607;
    ButtonEdit* btn_A0611;
    QPushButton* rzbtnAdd;
    QPushButton* rzbtnOK;
    QPushButton* rzbtnDel;
    QPushButton* rzbtnCancel;

private:
    void LoadGrid();
    void ShowRecord();
    void ClearEdits();
    bool CheckInput();
    void rzbtnAddClick();
    void GridClick();
    void rzbtnOKClick();
    void rzbtnDelClick();
    void rzbtnCancelClick();

    bool showing_ = false; // a record is being shown: the qualification's caption is not copied
};

// The field handler "TFmMajor".
class TFmMajor : public TInfoSetHand<TfrmMajor> { };

// Start-up of the module: registers TFmMajor as "TFmMajor" / "专业技术职务". Shutdown: empties the registry.
void RegisterFmMajor(TFactory& Registry);
void FinalizeFmMajor(TFactory& Registry);
