/*
 * Installs the stop handlers before Sim::Main runs on the standard streams.
 */
#include "Main.h"
#include "StopSignals.h"

int main(int argc, char** argv)
{
    Sim::InstallStopHandlers();
    return Sim::Main(argc, argv, stdout, stderr);
}
