/*
 * Hands the process arguments to run_application and returns its result as the exit code.
 */
#include "fwup/core/application.h"

int main(int argc, char** argv)
{
    return fwup::run_application(argc, argv);
}
