/*
 * Passes a worker's announcement of a finished result on to ItemRegistry::wake().
 */
#include "app/foundation/backgroundworkers.h"

#include "app/foundation/itemregistry.h"

void BackgroundWorkers::resultReady() { ItemRegistry::wake(); }
