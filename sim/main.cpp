#include "Sim.h"

int main(int argc, char** argv)
{
    return Sim::Main(argc, argv, stdout, stderr);
}
