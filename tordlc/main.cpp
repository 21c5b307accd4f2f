// tordlc: the download counter.
#include <string>
#include <vector>

#include "tordlc/run.h"

int main(int argc, char** argv) {
  RunDownloadCounter(std::vector<std::string>(argv + 1, argv + argc));
}
