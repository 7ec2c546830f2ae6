<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>EnvironmentModel</name>
    <message>
        <source>app.oxvel.example</source>
        <translation>Oxvelone US</translation>
    </message>
    <message>
        <source>us2.oxvel.example</source>
        <translation>Oxvelone US2</translation>
    </message>
    <message>
        <source>ca.oxvel.example</source>
        <translation>Oxvelone Canada</translation>
    </message>
    <message>
        <source>eu.oxvel.example</source>
        <translation>Oxvelone Europe</translation>
    </message>
    <message>
        <source>oc.oxvel.example</source>
        <translation>Oxvelone Asia/Pacific (Oceania)</translation>
    </message>
</context>
<context>
    <name>Login</name>
    <message>
        <source>Add custom</source>
        <translation>Add custom</translation>
    </message>
    <message>
        <source>Please enter correct domain path</source>
        <translation>Please enter correct domain path</translation>
    </message>
    <message>
        <source>Environment with this path already exists</source>
        <translation>Environment with this path already exists</translation>
    </message>
</context>
<context>
    <name>OXUserSession</name>
    <message>
        <source>Please return to the app.</source>
        <translation>Please return to the app.</translation>
    </message>
    <message>
        <source>Error occurred during authorization</source>
        <translation>Error occurred during authorization</translation>
    </message>
    <message>
        <source>Error occurred during authorization. Please try to sign in again.</source>
        <translation>Error occurred during authorization. Please try to sign in again.</translation>
    </message>
</context>
<context>
    <name>OXRootApplication</name>
    <message>
        <source>Oxvel</source>
        <translation>Oxvel</translation>
    </message>
    <message>
        <source>About Oxvel Desktop</source>
        <translation>About Oxvel Desktop</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>Open Oxvel Desktop</source>
        <translation>Open Oxvel Desktop</translation>
    </message>
    <message>
        <source>Open Oxvel Dashboard</source>
        <translation>Open Oxvel Dashboard</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>Quit Oxvel Desktop</source>
        <translation>Quit Oxvel Desktop</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Authorization</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
</context>
<context>
    <name>AddCustomEnvWindow</name>
    <message>
        <source>Add custom environment</source>
        <translation>Add custom environment</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>AboutPopup</name>
    <message>
        <source>App Version</source>
        <translation>App Version</translation>
    </message>
</context>
</TS>
