#include "uPackageFailure.h"

#include "uPsnStru.h"

bool IsDamagedPackage(const std::exception& Error)
{
    return dynamic_cast<const EDamagedDocument*>(&Error) != nullptr;
}

std::string PackageFailureText(const std::exception& Error, std::string_view Verb)
{
    const std::string verb(Verb);
    if (IsDamagedPackage(Error))
        return "数据包已损坏或不完整，无法" + verb;
    return "数据包无法" + verb + "，数据库中的信息未做改动。\n" + Error.what();
}
