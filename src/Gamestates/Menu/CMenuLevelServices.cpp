/*
 * Holds the one shared services object, built on first use.
 */
#include "Gamestates/Menu/CMenuLevelServices.h"

CMenuLevelServices& CMenuLevelServices::Instance() {
    static CMenuLevelServices s_services;
    return s_services;
}
