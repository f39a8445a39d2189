// Steps of the run whose readers are still to come; each does nothing yet so
// that the run sequence stays complete and visible.
#include "control/Tolvane.h"
