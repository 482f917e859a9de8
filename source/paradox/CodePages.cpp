#include "ParadoxTable.h"
