// replaced by the host layer sources
