#pragma once

// Organisation trees for the code-table tests: the rows that an organisation tree loader hands over, written
// as the <item> elements the registry reads.

#include "uOpenCode.h"

#include <string>
#include <vector>

namespace testsupport {

struct OrgItem {
    std::string code, sup, caption, searchCode, type;
};

// One <item> under Root for each organisation. With Choosable the items also carry CanChoose: "1" for the
// kinds "1" and "2", else "0".
inline void AppendOrgItems(pugi::xml_node Root, const std::vector<OrgItem>& Orgs, bool Choosable = false)
{
    for (const OrgItem& o : Orgs) {
        pugi::xml_node el = Root.append_child("item");
        el.append_attribute("Code") = o.code.c_str();
        el.append_attribute("SupCode") = o.sup.c_str();
        el.append_attribute("Caption") = o.caption.c_str();
        el.append_attribute("SearchCode") = o.searchCode.c_str();
        el.append_attribute("B0194") = o.type.c_str();
        if (Choosable)
            el.append_attribute("CanChoose") = (o.type == "1" || o.type == "2") ? "1" : "0";
    }
}

} // namespace testsupport
