#version 120
varying vec4 colorIn;
void main()
{
    gl_FragColor = colorIn;
}
