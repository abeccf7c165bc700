/*
 * Passes a worker's announcement of a finished result on to Workspace::wake().
 */
#include "app/backgroundworkers.h"

#include "app/workspace.h"

void BackgroundWorkers::resultReady() { Workspace::wake(); }
