/*
 * Passes the command line on and makes the run's result the exit code.
 */
#include "fwup/app/application.h"

int main(int argc, char** argv)
{
    return fwup::run_application(argc, argv);
}
