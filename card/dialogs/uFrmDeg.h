#pragma once

#include "uDialogsA08.h"

// The degree dialog: "全日制学位" from QRZXW, "在职学位" from ZZXW (design caption "学位信息").
class TfrmDeg : public TfrmA08Base {
    Q_OBJECT
public:
    TfrmDeg();

    ButtonEdit* btn_A0802B; // the code edit
    ButtonEdit* btn_A0802A; // its text
    ButtonEdit* btn_A0808;

protected:
    bool CheckInput() override;
    std::vector<ButtonEdit*> Edits() const override;
};

// The field handler "TfmDeg".
class TfmDeg : public TInfoSetHand<TfrmDeg> { };

// Start-up of the module: registers TfmDeg as "TfmDeg" / "学位信息". Shutdown: empties the registry.
void RegisterFmDeg(TFactory& Registry);
void FinalizeFmDeg(TFactory& Registry);
