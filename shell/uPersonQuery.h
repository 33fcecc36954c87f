#pragma once

#include "uSQLiteUtf.h"

#include <optional>
#include <string>
#include <string_view>

// The person-list queries of the main window. Every variant answers one row per person with the columns that
// TdtmSQL::LoadPersonList reads (A0000, A0192, A0107, A0101, A0104, XL, XW, A0141A, A0117, A0149), where XL is the
// qualification of the person's first A08 row marked A0834 = "1" and XW the degree of the first row marked
// A0835 = "1" (empty when there is none). The order is fixed down to the person key, so the same data always give
// the same list. Sort numbers (A02.SORTID, B01.SORTID) are compared as numbers, so "10" follows "9".
//
// The variants, first match wins:
//  - Name not empty: persons whose name or name initials contain Name (every state, every unit; Code ignored);
//    "%", "_" and "\" in Name are taken literally;
//  - Code empty: no query (nullopt);
//  - Code "XXX": persons in service without a current post in an existing organisation;
//  - Code "YYY": retired persons;
//  - IncludeSubtree: persons in service with a current post in Code or below it;
//  - otherwise: persons in service with a current post in Code.
// Values are bound parameters; nothing from Name or Code enters the statement text.
std::optional<TSqlQuery> BuildPersonListQuery(std::string_view Name, std::string_view Code, bool IncludeSubtree);

// The LIKE pattern of "contains Text" with "\" as escape character: "%" + Text escaped + "%".
std::string LikeContainsPattern(std::string_view Text);
