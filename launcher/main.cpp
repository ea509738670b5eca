#include "launcher.h"

int main() {
    return launcher::run_launcher();
}
