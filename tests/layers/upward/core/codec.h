#include "engine/form.h"
