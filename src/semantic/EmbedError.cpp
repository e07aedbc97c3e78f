#include "semantic/EmbedError.h"
