/*
 * Passes the arguments and a pointer to `ui::run` to `cli::run`, whose result becomes the exit
 * status.
 */
#include "src/cli.h"
#include "src/ui.h"

int main(int argc, char** argv) {
  return cli::run(argc, argv, &ui::run);
}
