#pragma once

#include "uDialogs.h"

#include <QDialog>

#include <string>
#include <vector>

class ButtonEdit;
class QGridLayout;
class QPushButton;
class QWidget;
class TCommonStru;
class TFieldInfo;

// What the education and the degree dialog share. Each edits one record of the education-and-degree set A08,
// full-time (kind "1") or on-the-job (kind "2") as the calling field says, and on saving writes the chosen text
// into the calling field and school and major into the matching detail field of A01.
class TfrmA08Base : public QDialog {
    Q_OBJECT
public:
    // One calling field and what it selects.
    struct TCaller {
        const char* Field; // the A01 field that opens the dialog
        const char* Caption; // the window caption
        const char* Detail; // the A01 field that takes school and major
        const char* Kind; // A0837 of the records edited
    };
    // What tells the two dialogs apart.
    struct TPart {
        const char* DesignCaption;
        const char* CodeField; // the code whose caption is copied into the text field
        const char* TextField;
        const char* FullTimeFlag; // set to "1" for kind "1", else "0"
        const char* OnJobFlag; // set to "1" for kind "2", else "0"
        const char* SaveFlag; // set to "1" on saving
        const char* DeleteQuestion;
        TCaller Callers[2];
    };

    ~TfrmA08Base() override;

    // Finds or appends the record of the caller's kind, shows it and the dialog modally; true when the user saved
    // or deleted.
    bool Execute(TFieldInfo& Field);

    TCommonStru* Set = nullptr;
    TFieldInfo* CallerField = nullptr;
    std::string DetailName;
    std::string Kind;
    bool New = false; // no record of the kind was found and one was appended
    bool OK = false;

    QWidget* pnlMain;
    ButtonEdit* CodeEdit; // btn_A0801B / btn_A0802B
    ButtonEdit* TextEdit; // btn_A0801A / btn_A0802A
    ButtonEdit* btn_A0814;
    ButtonEdit* btn_A0827;
    ButtonEdit* btn_A0824;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    explicit TfrmA08Base(const TPart& Part);
    // The layout of the edits is the dialog's: it puts every edit into Fields, then calls Bind.
    QGridLayout* Fields;
    void Bind();
    // The dialog's own checks before a save; a failure has shown its message and moved the focus.
    virtual bool CheckInput() = 0;
    // Every edit of the dialog, emptied after a deletion.
    virtual std::vector<ButtonEdit*> Edits() const = 0;

private:
    void LoadRecord();
    void btnOKClick();
    void btnCancelClick();

    const TPart& part_;
};
