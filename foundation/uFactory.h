#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The registry of field handlers. A field of the record model names its handler in its `a:clk` attribute; the
// control binding looks that name up here, makes a handler, runs it on the field and frees it again. The
// registry knows no dialog: each handler module registers its class under its name at start-up.

class TFieldInfo;

// A field handler: a dialog that edits one field (or the records of an information set).
class TAbsFormHand {
public:
    virtual ~TAbsFormHand() = default;
    // Runs the handler on the field; the answer tells whether the user confirmed.
    virtual bool Execute(TFieldInfo& Field) = 0;
};

// A handler class: its virtual constructor, which makes a new instance.
using THandClass = std::unique_ptr<TAbsFormHand> (*)();

// The handler class of T (T derived from TAbsFormHand and default-constructible).
template <class T> THandClass HandClassOf()
{
    return []() -> std::unique_ptr<TAbsFormHand> { return std::make_unique<T>(); };
}

// One registration.
struct RMethod {
    std::string Name; // the registered name in lower case
    THandClass HandClass; // never null
    std::string Caption; // a human-readable title of the handler
};

class TFactory {
public:
    TFactory() = default;
    ~TFactory();
    TFactory(const TFactory&) = delete;
    TFactory& operator=(const TFactory&) = delete;

    // Appends a registration under Name in lower case. A name registered before stays in front and is the one
    // that FindHand finds. A null class is not registered.
    void RegisterHand(std::string_view Name, std::string_view Caption, THandClass HandClass);

    // The class of the first registration whose name equals Name in lower case; null when there is none.
    THandClass FindHand(std::string_view Name) const;

    // Discards every registration, the last first; the registry stays usable.
    void Clear();

    // The registrations in registration order.
    const std::vector<RMethod>& Methods() const { return methods_; }

private:
    std::vector<RMethod> methods_;
};

// The names and captions of the field handlers, in the order in which the program's start-up registers them.
struct FieldHandlerName {
    const char* Name;
    const char* Caption;
};
inline constexpr FieldHandlerName kFieldHandlers[] = {
    { "TCodeTree", "查看代码表" },
    { "TFmMajor", "专业技术职务" },
    { "TFmRdsj", "入党时间" },
    { "TFmDip", "学历信息" },
    { "TfmDeg", "学位信息" },
    { "TfmDuty", "职务信息" },
    { "TfmJCQK", "奖惩情况" },
    { "TfmKHJG", "考核结果" },
};

// The global handler registry; null outside the program's lifetime of it.
extern TFactory* Factory;

// Start-up and shutdown: CreateFactory makes the registry (replacing none: a second call keeps the one there),
// before any handler module registers; FreeFactory frees it after all of them have cleared it. The handlers are
// registered by one explicit start-up function of the card layer, in the order of kFieldHandlers, never by
// static initialisers.
TFactory& CreateFactory();
void FreeFactory();
