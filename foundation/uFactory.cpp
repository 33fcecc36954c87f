#include "uFactory.h"

#include "uHelper.h"

TFactory* Factory = nullptr;

TFactory::~TFactory()
{
    Clear();
}

void TFactory::RegisterHand(std::string_view Name, std::string_view Caption, THandClass HandClass)
{
    if (!HandClass)
        return;
    methods_.push_back(RMethod { LowerName(Name), HandClass, std::string(Caption) });
}

THandClass TFactory::FindHand(std::string_view Name) const
{
    if (Name.empty())
        return nullptr;
    const std::string lower = LowerName(Name);
    for (const RMethod& m : methods_)
        if (m.Name == lower)
            return m.HandClass;
    return nullptr;
}

void TFactory::Clear()
{
    while (!methods_.empty())
        methods_.pop_back();
}

TFactory& CreateFactory()
{
    if (!Factory)
        Factory = new TFactory();
    return *Factory;
}

void FreeFactory()
{
    delete Factory;
    Factory = nullptr;
}
