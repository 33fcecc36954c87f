// make_db <lumo.xml> <tavrel.db>
//
// Creates the empty database of the program from the record model, as the program does at start-up when its
// data folder has none. A database that exists already is never touched.

#include "EmptyDatabase.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_db <lumo.xml> <tavrel.db>\n";
        return 2;
    }
    try {
        const TEmptyDatabase made = CreateEmptyDatabase(argv[1], argv[2]);
        if (made.Created)
            std::cout << "make_db: created " << argv[2] << " with " << made.Tables << " tables\n";
        else
            std::cout << "make_db: " << argv[2] << " exists, left unchanged\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "make_db: " << e.what() << '\n';
        return 1;
    }
}
