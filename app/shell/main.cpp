/*
 * Hands the command line to `runApplication` and returns its status.
 */
#include "shell/RunApplication.h"

int main(int argc, char** argv)
{
    return runApplication(argc, argv);
}
