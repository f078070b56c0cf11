// The resource bundles are compiled into this library by the build; nothing else lives here.
