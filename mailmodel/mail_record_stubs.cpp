#include "mailmodel/mail_record_stubs.h"

#include "mailmodel/mail_model_log.h"
