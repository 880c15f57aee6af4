// Keeps a folder library well-formed while it has no sources of its own.
