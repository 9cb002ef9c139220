/*
 * Passes the process's arguments to the program body and returns its status.
 */
#include "AFlitters.h"

int main(int argc, char** argv)
{
    return AFlitters::Run(argc, argv);
}
