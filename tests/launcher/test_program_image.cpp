// The program image of the tests' launcher executable: a marker the test kernels print.
#include "launcher.h"

namespace launcher {
extern "C" const unsigned char lanmei_program_image[] = "LANMEI-PROGRAM-IMAGE";
}
