#pragma once

// How the main window opens the person card. The shell keeps the entry (a function slot) and the card layer fills
// it: start-up calls RegisterCardWindows with the shell's table of seams.

#include <string>
#include <vector>

class QWidget;
class TFrmPelkInfo;

// Shows the card modally over Owner and frees it afterwards: a new person, or the person Key of the list
// PersonKeys (PersonIndex its position; when it does not name Key, Key is looked up in the list). A person that
// cannot be loaded is shown as an error and the card is not opened.
void ShowPersonCard(QWidget* Owner, bool NewPerson, const std::vector<std::string>& PersonKeys, int PersonIndex,
    const std::string& Key);

// Sets the card's entry in the shell's seams (any table with a ShowPersonCard slot taking (QWidget*, a request
// with NewPerson, PersonKeys, PersonIndex and Key)).
template <class TSeams> void RegisterCardWindows(TSeams& Seams)
{
    Seams.ShowPersonCard = [](QWidget* Owner, const auto& Request) {
        ShowPersonCard(Owner, Request.NewPerson, Request.PersonKeys, Request.PersonIndex, Request.Key);
    };
}
