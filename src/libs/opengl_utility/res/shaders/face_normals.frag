#version 120
uniform vec4 colorIn;
void main()
{
    gl_FragColor = colorIn;
}
