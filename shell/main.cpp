/*
 * Hands the command line to RunLintrope and returns its exit code.
 */
#include "startup.h"

int main(int argc, char** argv) {
    return RunLintrope(argc, argv);
}
