#include "app/crashhandler.h"
#include "app/environment.h"
#include "app/logfile.h"
#include "app/options.h"

int main(int argc, char** argv) {
  CrashHandler::install();
  initEnvironment();

  LogFile logFile;
  logFile.open();

  Options options(argc, argv, startDir());

  return 0;
}
