#include "archive_model.h"
