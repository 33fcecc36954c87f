// The program as the tests start it: the real start-up, with its message boxes answered from the environment.
// TAVREL_SCRIPTED_ANSWERS ("ok,yes,no,cancel" in any order and number) gives the answers in turn, and every box
// shown is written to standard error as "box: <caption>: <text>" when the program ends. Only the tests build
// this executable; the installed program has no such hook.

#include "uProgram.h"

#include "services/Services.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

class TEnvironmentAnswers {
public:
    TEnvironmentAnswers()
    {
        const char* answersText = std::getenv("TAVREL_SCRIPTED_ANSWERS");
        if (!answersText)
            return;
        answers_ = std::make_unique<Services::ScriptedAnswers>();
        std::stringstream list(answersText);
        std::string word;
        while (std::getline(list, word, ',')) {
            if (word == "ok")
                answers_->Box(Services::Answer::Ok);
            else if (word == "yes")
                answers_->Box(Services::Answer::Yes);
            else if (word == "no")
                answers_->Box(Services::Answer::No);
            else if (word == "cancel")
                answers_->Box(Services::Answer::Cancel);
        }
    }
    ~TEnvironmentAnswers()
    {
        if (!answers_)
            return;
        for (const Services::Shown& shown : answers_->ShownList())
            std::fprintf(stderr, "box: %s: %s\n", shown.caption.toUtf8().constData(), shown.text.toUtf8().constData());
        std::fflush(stderr);
    }
    TEnvironmentAnswers(const TEnvironmentAnswers&) = delete;
    TEnvironmentAnswers& operator=(const TEnvironmentAnswers&) = delete;

private:
    std::unique_ptr<Services::ScriptedAnswers> answers_;
};

} // namespace

int main(int argc, char** argv)
{
    TEnvironmentAnswers scripted;
    return ProgramMain(argc, argv);
}
