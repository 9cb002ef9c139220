// Does what the sanitized build must catch, so that a run with the sanitizers quietly off
// (or leak checking unable to run) fails instead of passing. Argument: leak or overflow.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int* volatile Lost = nullptr;
volatile int Big = INT_MAX;

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0) {
        Lost = new int[16];
        Lost = nullptr;
    } else if (argc == 2 && std::strcmp(argv[1], "overflow") == 0) {
        const int sum = Big + 1;
        std::printf("%d\n", sum);
    } else {
        return 2;
    }
    std::puts("canary went on");
    return 0;
}
