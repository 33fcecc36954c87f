#include "uControlLink.h"

#include "uFactory.h"
#include "uPsnStru.h"

#include "widgets/ButtonEdit.h"
#include "widgets/FieldControl.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <typeinfo>

namespace {

TFieldInfo* FindFieldByControlName(const std::string& Name)
{
    if (Name.empty())
        return nullptr;
    TPsnStru& psn = GetPsnStru();
    for (int i = 0; i < psn.StruCount(); ++i)
        if (TCommonStru* stru = psn.GetStru(i))
            if (TFieldInfo* field = stru->FieldByObj(Name))
                return field;
    if (TCommonStru* org = psn.OrgStru())
        return org->FieldByObj(Name);
    return nullptr;
}

QList<QWidget*> DirectChildren(QWidget* Container)
{
    return Container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

} // namespace

TFieldInfo* TEditLink::FieldOf(const QWidget* Control)
{
    return FieldTag(Control);
}

void TEditLink::Link(QWidget* Container)
{
    if (!Container)
        return;
    for (QWidget* control : DirectChildren(Container)) {
        if (qobject_cast<QLabel*>(control))
            continue;
        Link(control);

        TFieldInfo* field = FindFieldByControlName(control->objectName().toStdString());
        if (!field)
            continue;
        IFieldControl* text = FieldControlOf(control);
        if (!text)
            continue; // a control that cannot show a field's text
        field->Control = text;
        SetFieldTag(control, field);

        // Only the button edit itself, not a class derived from it.
        if (typeid(*control) != typeid(ButtonEdit))
            continue;
        auto* edit = static_cast<ButtonEdit*>(control);
        edit->SetMaxGbkLength(field->GetLen());
        if (!field->GetClk().empty()) {
            edit->SetButtonVisible(true);
            edit->OnButtonClick = [](ButtonEdit& Sender) { TEditLink::ButtonClick(&Sender); };
            edit->OnKeyPress = [](ButtonEdit& Sender, int& Key) { TEditLink::KeyPress(&Sender, Key); };
        } else {
            edit->SetButtonVisible(false);
        }
        if (field->IsObjReadOnly() || field->GetDataType() == atcod) {
            edit->SetAllowKeyEdit(false);
            edit->SetColor(QColor::fromRgb(kCreamRgb));
        }
    }
}

void TEditLink::Unlink(QWidget* Container)
{
    if (!Container)
        return;
    for (QWidget* control : DirectChildren(Container)) {
        Unlink(control);
        if (TFieldInfo* field = FieldTag(control)) {
            field->Control = nullptr;
            SetFieldTag(control, nullptr);
        }
    }
}

void TEditLink::ButtonClick(QObject* Sender)
{
    auto* control = qobject_cast<QWidget*>(Sender);
    TFieldInfo* field = FieldTag(control);
    if (!field || !Factory)
        return;
    THandClass hand = Factory->FindHand(field->GetClk());
    if (!hand)
        return;
    std::unique_ptr<TAbsFormHand> handler = hand();
    handler->Execute(*field);
}

void TEditLink::KeyPress(QObject* Sender, int& Key)
{
    TFieldInfo* field = FieldTag(qobject_cast<QWidget*>(Sender));
    if (!field || field->GetClk().empty() || Key != 13)
        return;
    Key = 0;
    ButtonClick(Sender);
}
