#include "transfer/upload_prompt.h"

namespace corvane {

// Uploads are not built yet: PgUp does nothing for now.
void UploadPrompt(bool) {}

}  // namespace corvane
