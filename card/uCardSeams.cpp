#include "uCardSeams.h"

#include "uFrmPhotoShow.h"

#include "sheet/SheetView.h"
#include "uCardLogic.h"
#include "uFrmPelkInfo.h"
#include "uResumeEditor.h"
#include "uUnitPost.h"

#include <QLabel>

#include <algorithm>
#include <memory>

void InstallCardModules(TFrmPelkInfo& Card)
{
    TCardLogic& card = Card.Card();
    Card.SetResumeEditor(std::make_unique<TResumeEditor>(
        &Card, card.Sheet(), Card.Cell1, Card.rzPbottom, card.JLText, card.JLLaidOut, card.JLFontSize, card.JLIndent));
}

void RegisterCardModules()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    CardCommands().OnCreate.push_back([](TFrmPelkInfo& Card) { InstallCardModules(Card); });
}

void ShowPersonCard(
    QWidget* Owner, bool NewPerson, const std::vector<std::string>& PersonKeys, int PersonIndex, const std::string& Key)
{
    std::unique_ptr<TFrmPelkInfo> form;
    TCardLogic::Guard([&] {
        auto card = std::make_unique<TFrmPelkInfo>(Owner);
        if (NewPerson) {
            card->NewPerson();
        } else {
            card->Card().PersonKeys = PersonKeys;
            int index = PersonIndex;
            if (index < 0 || index >= int(PersonKeys.size()) || PersonKeys[std::size_t(index)] != Key) {
                const auto it = std::find(PersonKeys.begin(), PersonKeys.end(), Key);
                index = it == PersonKeys.end() ? -1 : int(it - PersonKeys.begin());
            }
            card->Card().PersonIndex = index;
            card->LoadPerson(Key);
        }
        form = std::move(card);
    });
    if (!form)
        return;
    form->setWindowState(form->windowState() | Qt::WindowMaximized);
    form->exec();
}
