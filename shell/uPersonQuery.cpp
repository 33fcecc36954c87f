#include "uPersonQuery.h"

#include "uDtm.h"

namespace {

// The columns of one person-list line. XL and XW come from one A08 row each, so a person with several marked
// rows still gives one line.
const char* const kColumns = "SELECT A01.A0000 AS A0000, A01.A0192 AS A0192, A01.A0107 AS A0107, A01.A0101 AS A0101, "
                             "A01.A0104 AS A0104, "
                             "(SELECT X.A0801A FROM A08 X WHERE X.A0000 = A01.A0000 AND X.A0834 = '1' "
                             "ORDER BY X.rowid LIMIT 1) AS XL, "
                             "(SELECT Y.A0802A FROM A08 Y WHERE Y.A0000 = A01.A0000 AND Y.A0835 = '1' "
                             "ORDER BY Y.rowid LIMIT 1) AS XW, "
                             "A01.A0141A AS A0141A, A01.A0117 AS A0117, A01.A0149 AS A0149 ";

// Last keys of every order: the name, then the key, so that equal sort values keep a fixed order.
const char* const kTieBreak = "A01.A0101, A01.A0000";

} // namespace

std::string LikeContainsPattern(std::string_view Text)
{
    std::string pattern = "%";
    for (char c : Text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

std::optional<TSqlQuery> BuildPersonListQuery(std::string_view Name, std::string_view Code, bool IncludeSubtree)
{
    const std::string columns = kColumns;
    const std::string tieBreak = kTieBreak;

    if (!Name.empty()) {
        TSqlQuery q(columns
            + "FROM A01 WHERE A01.A0101 LIKE :Name ESCAPE '\\' OR A01.A0101A LIKE :Name ESCAPE '\\' "
              "ORDER BY "
            + tieBreak);
        q.Text(":Name", LikeContainsPattern(Name));
        return q;
    }
    if (Code.empty())
        return std::nullopt;

    if (Code == "XXX") {
        return TSqlQuery(columns
            + "FROM A01 WHERE A01.A0163 = '1' AND NOT EXISTS (SELECT 1 FROM A02 "
              "JOIN B01 ON B01.B0111 = A02.A0201 "
              "WHERE A02.A0000 = A01.A0000 AND A02.A0278 = '1') "
              "ORDER BY "
            + tieBreak);
    }
    if (Code == "YYY")
        return TSqlQuery(columns + "FROM A01 WHERE A01.A0163 = '2' ORDER BY " + tieBreak);

    if (!IncludeSubtree) {
        // One current post in the organisation per person: the one that sorts first.
        TSqlQuery q("WITH P AS (SELECT A02.A0000 AS K, A02.SORTID AS S, "
                    "ROW_NUMBER() OVER (PARTITION BY A02.A0000 "
                    "ORDER BY CAST(A02.SORTID AS INTEGER), A02.SORTID, A02.rowid) AS N "
                    "FROM A02 WHERE A02.A0278 = '1' AND A02.A0201 = :Code) "
            + columns
            + "FROM A01 JOIN P ON P.K = A01.A0000 AND P.N = 1 WHERE A01.A0163 = '1' "
              "ORDER BY CAST(P.S AS INTEGER), P.S, "
            + tieBreak);
        q.Text(":Code", Code);
        return q;
    }

    // M: per person, the marked post (A0295 = "1") in an existing organisation with the smallest key, and the
    // smallest sort number of those organisations. A current post in the subtree that is that marked post sorts
    // by its organisation's number; the others have none and come first.
    TSqlQuery q("WITH M AS (SELECT A02.A0000 AS K, MIN(A02.A0200) AS A0200, "
                "MIN(CAST(B01.SORTID AS INTEGER)) AS ORGSORTID "
                "FROM A02 JOIN B01 ON B01.B0111 = A02.A0201 WHERE A02.A0295 = '1' GROUP BY A02.A0000), "
                "P AS (SELECT A02.A0000 AS K, A02.A0221 AS L, M.ORGSORTID AS O, A02.SORTID AS S, A02.A0243 AS D, "
                "ROW_NUMBER() OVER (PARTITION BY A02.A0000 ORDER BY A02.A0221, M.ORGSORTID, "
                "CAST(A02.SORTID AS INTEGER), A02.SORTID, A02.A0243, A02.rowid) AS N "
                "FROM A02 LEFT JOIN M ON M.K = A02.A0000 AND M.A0200 = A02.A0200 "
                "WHERE A02.A0278 = '1' AND "
        + OrgSubtreeCondition("A02.A0201", ":Code") + ") " + columns
        + "FROM A01 JOIN P ON P.K = A01.A0000 AND P.N = 1 WHERE A01.A0163 = '1' "
          "ORDER BY P.L, P.O, CAST(P.S AS INTEGER), P.S, P.D, "
        + tieBreak);
    q.Text(":Code", Code);
    return q;
}
