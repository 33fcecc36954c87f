#include "uFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two handler classes that tell themselves apart by what Execute answers and count their instances.
int liveHandlers = 0;

class FirstHand : public TAbsFormHand {
public:
    FirstHand() { ++liveHandlers; }
    ~FirstHand() override { --liveHandlers; }
    bool Execute(TFieldInfo&) override { return true; }
};

class SecondHand : public TAbsFormHand {
public:
    SecondHand() { ++liveHandlers; }
    ~SecondHand() override { --liveHandlers; }
    bool Execute(TFieldInfo&) override { return false; }
};

TFieldInfo& NoField()
{
    return *reinterpret_cast<TFieldInfo*>(&liveHandlers);
}

} // namespace

TEST(Factory, FindsRegisteredNameWhateverItsLetterCase)
{
    TFactory f;
    f.RegisterHand("TCodeTree", "查看代码表", HandClassOf<FirstHand>());
    f.RegisterHand("TfmKHJG", "考核结果", HandClassOf<SecondHand>());

    for (const char* name : { "TCodeTree", "tcodetree", "TCODETREE" })
        EXPECT_EQ(f.FindHand(name), HandClassOf<FirstHand>()) << name;
    EXPECT_EQ(f.FindHand("tfmkhjg"), HandClassOf<SecondHand>());
    ASSERT_EQ(f.Methods().size(), 2u);
    EXPECT_EQ(f.Methods()[0].Name, "tcodetree");
    EXPECT_EQ(f.Methods()[0].Caption, "查看代码表");
}

TEST(Factory, EmptyOrUnknownNameFindsNothing)
{
    TFactory f;
    EXPECT_EQ(f.FindHand("TCodeTree"), nullptr);
    f.RegisterHand("TCodeTree", "查看代码表", HandClassOf<FirstHand>());
    EXPECT_EQ(f.FindHand(""), nullptr);
    EXPECT_EQ(f.FindHand("TCodeTre"), nullptr);
    EXPECT_EQ(f.FindHand("TCodeTreeX"), nullptr);
}

TEST(Factory, FirstRegistrationOfANameWins)
{
    TFactory f;
    f.RegisterHand("TFmDip", "学历信息", HandClassOf<FirstHand>());
    f.RegisterHand("tfmdip", "另一个", HandClassOf<SecondHand>());
    EXPECT_EQ(f.FindHand("TFmDip"), HandClassOf<FirstHand>());
    EXPECT_EQ(f.Methods().size(), 2u);
}

TEST(Factory, ClearEmptiesAndRegistryStaysUsable)
{
    TFactory f;
    f.RegisterHand("TCodeTree", "查看代码表", HandClassOf<FirstHand>());
    f.Clear();
    EXPECT_EQ(f.FindHand("TCodeTree"), nullptr);
    EXPECT_TRUE(f.Methods().empty());
    f.Clear(); // a second module's finalisation finds it empty
    f.RegisterHand("TCodeTree", "查看代码表", HandClassOf<SecondHand>());
    EXPECT_EQ(f.FindHand("tcodetree"), HandClassOf<SecondHand>());
}

TEST(Factory, ClassMakesAFreshHandlerThatRuns)
{
    TFactory f;
    f.RegisterHand("TfmDuty", "职务信息", HandClassOf<SecondHand>());
    THandClass cls = f.FindHand("TFMDUTY");
    ASSERT_NE(cls, nullptr);
    {
        std::unique_ptr<TAbsFormHand> h = cls();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(liveHandlers, 1);
        EXPECT_FALSE(h->Execute(NoField()));
    }
    EXPECT_EQ(liveHandlers, 0);
}

TEST(Factory, NullClassIsNotRegistered)
{
    TFactory f;
    f.RegisterHand("TCodeTree", "查看代码表", nullptr);
    EXPECT_TRUE(f.Methods().empty());
    EXPECT_EQ(f.FindHand("TCodeTree"), nullptr);
}

TEST(Factory, GlobalIsCreatedOnceAndFreed)
{
    ASSERT_EQ(Factory, nullptr);
    TFactory& f = CreateFactory();
    EXPECT_EQ(&f, Factory);
    f.RegisterHand("TCodeTree", "查看代码表", HandClassOf<FirstHand>());
    EXPECT_EQ(&CreateFactory(), &f); // a second call keeps the registrations
    EXPECT_NE(Factory->FindHand("tcodetree"), nullptr);
    FreeFactory();
    EXPECT_EQ(Factory, nullptr);
    FreeFactory(); // freeing twice is harmless
}
