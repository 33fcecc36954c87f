#pragma once

// How the main window opens the person card.

#include <string>
#include <vector>

class QWidget;

// Shows the card modally over Owner and frees it afterwards: a new person, or the person Key of the list
// PersonKeys (PersonIndex its position; when it does not name Key, Key is looked up in the list). A person that
// cannot be loaded is shown as an error and the card is not opened.
void ShowPersonCard(QWidget* Owner, bool NewPerson, const std::vector<std::string>& PersonKeys, int PersonIndex,
    const std::string& Key);
