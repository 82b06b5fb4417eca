/*
 * Defines the global Collada object factory and its empty destructor.
 */
#include "Quarn/CCustomColladaFactory.h"

CCustomColladaFactory g_customColladaFactory;

CCustomColladaFactory::~CCustomColladaFactory() {}
