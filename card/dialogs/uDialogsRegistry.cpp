#include "uDialogs.h"

#include "uFrmDeg.h"
#include "uFrmDip.h"
#include "uFrmDuty.h"
#include "uFrmJCQK.h"
#include "uFrmKHJG.h"
#include "uFrmMajor.h"
#include "uFrmRdsj.h"

void RegisterInfoSetDialogs(TFactory& Registry)
{
    RegisterFmMajor(Registry);
    RegisterFmRdsj(Registry);
    RegisterFmDip(Registry);
    RegisterFmDeg(Registry);
    RegisterFmDuty(Registry);
    RegisterFmJCQK(Registry);
    RegisterFmKHJG(Registry);
}

void FinalizeInfoSetDialogs(TFactory& Registry)
{
    // Each module empties the registry at exit; the first one to run leaves nothing for the others.
    FinalizeFmKHJG(Registry);
    FinalizeFmJCQK(Registry);
    FinalizeFmDuty(Registry);
    FinalizeFmDeg(Registry);
    FinalizeFmDip(Registry);
    FinalizeFmRdsj(Registry);
    FinalizeFmMajor(Registry);
}
