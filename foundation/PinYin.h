#pragma once

#include <string>
#include <string_view>

// Initial letters of the pinyin readings of a text: "张三" gives "ZS". Latin letters (half or full width) give
// their upper-case letter, a traditional form of a GB2312 level-1 character reads as its simplified form;
// digits, blanks, punctuation and characters without a reading give nothing.
std::string GetPinyinInitials(std::string_view S);

// Fills the look-up of traditional forms. GetPinyinInitials calls it itself on first use; start-up calls it
// ahead of the code-table registry so that no later call pays for it.
void BuildTraditionalMap();
