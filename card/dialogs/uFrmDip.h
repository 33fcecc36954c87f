#pragma once

#include "uDialogsA08.h"

// The education dialog: "全日制学历" from QRZXL, "在职学历" from ZZXL (design caption "学历信息").
class TfrmDip : public TfrmA08Base {
    Q_OBJECT
public:
    TfrmDip();

    ButtonEdit* btn_A0801B; // the code edit
    ButtonEdit* btn_A0801A; // its text
    ButtonEdit* btn_A0804;
    ButtonEdit* btn_A0807;
    ButtonEdit* btn_A0881;

protected:
    bool CheckInput() override;
    std::vector<ButtonEdit*> Edits() const override;
};

// The field handler "TFmDip".
class TFmDip : public TInfoSetHand<TfrmDip> { };

// Start-up of the module: registers TFmDip as "TFmDip" / "学历信息". Shutdown: empties the registry.
void RegisterFmDip(TFactory& Registry);
void FinalizeFmDip(TFactory& Registry);
