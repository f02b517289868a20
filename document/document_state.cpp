/*
 * Gives the document record declared in the header its storage.
 */
#include "document_state.h"

DocumentRecord DocumentState;
