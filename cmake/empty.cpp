// Keeps a core library with no sources of its own yet a valid target.
