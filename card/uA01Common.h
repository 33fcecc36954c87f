#pragma once

#include "UBaseCommon.h"

#include <string>

// The binder of the basic data A01: the checks of the person's own cells before a save, the reading of the
// cells back into the A01 record and the summaries that A01 carries for lists, forms and exports (sex and
// nationality as text, the pinyin initials of the name, the party text and the date of the last change).
//
// A failed check shows its message (caption "提示"), makes the offending cell the sheet's current cell and
// answers false; later rules are not tested.
class TA01Common : public TBaseCommon {
public:
    explicit TA01Common(SheetModel* ACell);
    ~TA01Common() override;

    // Name, sex, birth date, work start, identity number (with the duplicate test against the database),
    // grass-roots years.
    bool CheckBaseInfo();
    // Party join date and the three party cells.
    bool CheckParty();
    // Reads the A01 cells (and the resume text) into the current record, derives A0104A, A0117A, A0101A, RDSJ,
    // XGSJ and posts the set.
    void SaveData();
    // The party text stored in RDSJ, built from the shown texts of the party cells and the join date.
    std::string BuildPartyText();
    // "九三学社" becomes "九三"; every other name is returned unchanged.
    static std::string GetPartyShortName(const std::string& Name);

private:
    // Shows Message, selects the cell Name and answers false.
    bool Fail(const std::string& Name, const std::string& Message);
    // Makes the cell Name the current cell of the sheet (nothing when it is not on the card).
    void SelectNamedCell(const std::string& Name);
};
